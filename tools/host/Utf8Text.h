// UTF-16 names and UTF-8 text: the host's messages, frame lists and
// command line meet in UTF-8, whatever the code page.
#pragma once

#include <string>

std::string Narrow(const std::wstring &text);
std::wstring Widen(const std::string &text);
