// What every property page's dialog template has, for the resource compiler
// and the pages alike: the line that shows why Apply refused a value.
#pragma once

#define IDC_PAGE_REASON 1000
