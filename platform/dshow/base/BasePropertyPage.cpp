/*
 * Runs a dialog template as a COM property page. Activate creates the dialog, and the derived page
 * fills it from the object that SetObjects passed to OnConnect; a change in a control then marks
 * the page dirty, and Apply hands the edits to OnApplyChanges. Edits outlive the window:
 * Deactivate copies the controls of a dirty page into two maps keyed by control id, and the next
 * Activate writes them back. The reading methods use the live controls while a dialog exists and
 * the maps otherwise, so Apply also works on a deactivated page.
 */
#include "platform/dshow/base/BasePropertyPage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/dshow/base/ModuleInstance.h"
#include "platform/dshow/base/PropertyPageResources.h"

namespace {

// Why the last Win32 call failed, as an HRESULT that is a failure.
HRESULT LastError() {
  const DWORD error = GetLastError();
  // HRESULT_FROM_WIN32(0) is S_OK, with which Activate would report success without a dialog.
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(IUnknown *outer, int dialogId, const WCHAR *title)
    : CUnknown(outer), dialogId_(dialogId), title_(title), dialog_(nullptr), dirty_(false), filling_(false) {}

CBasePropertyPage::~CBasePropertyPage() {
  // The window holds a plain pointer to this page, which must not outlive it.
  if (dialog_) Deactivate();
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage *>(this), out);
  return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(IPropertyPageSite *site) {
  // A site in place has to be cleared with null before another is taken.
  if (site && site_) return E_UNEXPECTED;
  site_.Reset();
  if (site) {
    site->AddRef();
    *site_.Out() = site;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (dialog_) return E_UNEXPECTED;
  // WM_INITDIALOG arrives inside this call and ties the window to the page, so messages can reach
  // OnReceiveMessage while dialog_ is still null.
  HWND dialog = CreateDialogParamW(GetModuleInstance(), MAKEINTRESOURCEW(dialogId_), parent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  if (!dialog) return LastError();
  dialog_ = dialog;
  // Setting an edit's text sends EN_CHANGE at once; without the flag, filling would mark the page
  // dirty. Kept edits go in after OnActivate so that they replace the object's values.
  filling_ = true;
  OnActivate();
  RestoreEdits();
  filling_ = false;
  Move(rect);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
  if (!dialog_) return E_UNEXPECTED;
  // Must come before dialog_ is cleared: the controls are found through it, and without it
  // ControlText would read the maps being filled.
  if (dirty_) KeepEdits();
  HWND dialog = dialog_;
  dialog_ = nullptr;
  // Messages of the dialog's end find no page.
  SetWindowLongPtrW(dialog, DWLP_USER, 0);
  DestroyWindow(dialog);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  // The template's size in pixels is what a dialog made from it measures.
  HWND measure = CreateDialogParamW(GetModuleInstance(), MAKEINTRESOURCEW(dialogId_), GetDesktopWindow(),
                                    DialogProc, 0);
  // Made with a null page, this dialog gets FALSE for its messages and runs none of the page's
  // hooks.
  if (!measure) return LastError();
  RECT bounds = {};
  GetWindowRect(measure, &bounds);
  DestroyWindow(measure);

  // Counts the terminator: a title of 5 characters takes 6 * 2 = 12 bytes. The caller frees it
  // with CoTaskMemFree. Nothing is written to info until the allocation has succeeded.
  const size_t bytes = (title_.size() + 1) * sizeof(WCHAR);
  auto *title = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!title) return E_OUTOFMEMORY;
  std::memcpy(title, title_.c_str(), bytes);
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = title;
  info->size.cx = bounds.right - bounds.left;
  info->size.cy = bounds.bottom - bounds.top;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG count, IUnknown **objects) {
  // Edits were for the objects before.
  dirty_ = false;
  keptTexts_.clear();
  keptChecks_.clear();
  if (count == 0) {
    OnDisconnect();
    return S_OK;
  }
  if (!objects || !objects[0]) return E_POINTER;
  // Runs before the first connection too, so a derived page must accept it with nothing connected.
  // Only the first object is used, whatever the count.
  OnDisconnect();
  return OnConnect(objects[0]);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT command) {
  if (!dialog_) return E_UNEXPECTED;
  ShowWindow(dialog_, command);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!dialog_) return E_UNEXPECTED;
  MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
  if (!dirty_) return S_OK;
  std::wstring reason;
  HRESULT hr = OnApplyChanges(&reason);
  // A refused page stays dirty and keeps its edits, so they can be corrected and applied again.
  if (FAILED(hr)) {
    ShowText(IDC_PAGE_REASON, reason);
    return hr;
  }
  dirty_ = false;
  // After an Apply without a dialog the maps still hold the edits; left there, they would cover
  // the object's values at the next Activate.
  keptTexts_.clear();
  keptChecks_.clear();
  ShowText(IDC_PAGE_REASON, L"");
  if (site_) site_->OnStatusChange(PROPPAGESTATUS_CLEAN);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(MSG *) { return S_FALSE; }

INT_PTR CBasePropertyPage::OnReceiveMessage(UINT, WPARAM, LPARAM) { return FALSE; }

void CBasePropertyPage::ShowNumber(int control, LONG value) { ShowText(control, std::to_wstring(value)); }

bool CBasePropertyPage::ReadNumber(const Number &number, LONG *value, std::wstring *reason) const {
  const std::wstring shown = ControlText(number.control);
  const WCHAR *text = shown.c_str();
  WCHAR *end = nullptr;
  // wcstoll sets errno only on failure, so an old value would refuse a good number.
  errno = 0;
  const long long read = std::wcstoll(text, &end, 10);
  while (end && *end == L' ') ++end;
  // "12 " reads as 12, as trailing spaces are skipped; "12a" stops at the a and is refused. An
  // overflow shows in errno, and 3000000000 fits long long, so the range check refuses it before
  // the cast to LONG could change it.
  const bool whole = end != text && end && *end == 0 && errno == 0;
  if (!whole || read < number.minimum || read > number.maximum) {
    *reason = std::wstring(number.name) + L" must be a whole number from " + std::to_wstring(number.minimum) +
              L" to " + std::to_wstring(number.maximum) + L".";
    return false;
  }
  *value = static_cast<LONG>(read);
  return true;
}

void CBasePropertyPage::ShowText(int control, const std::wstring &text) {
  if (dialog_) SetDlgItemTextW(dialog_, control, text.c_str());
}

void CBasePropertyPage::ShowCheck(int control, bool checked) {
  if (dialog_) CheckDlgButton(dialog_, control, checked ? BST_CHECKED : BST_UNCHECKED);
}

std::wstring CBasePropertyPage::ControlText(int control) const {
  if (!dialog_) {
    auto kept = keptTexts_.find(control);
    return kept == keptTexts_.end() ? std::wstring() : kept->second;
  }
  HWND item = GetDlgItem(dialog_, control);
  // One more for the terminator GetWindowTextW writes; the resize then cuts to the characters
  // copied. "250" gets room for 4 and ends with size 3.
  std::wstring text(item ? GetWindowTextLengthW(item) + 1 : 1, L'\0');
  if (item) text.resize(GetWindowTextW(item, &text[0], static_cast<int>(text.size())));
  else text.clear();
  return text;
}

bool CBasePropertyPage::IsChecked(int control) const {
  if (!dialog_) {
    auto kept = keptChecks_.find(control);
    return kept != keptChecks_.end() && kept->second;
  }
  return IsDlgButtonChecked(dialog_, control) == BST_CHECKED;
}

BOOL CALLBACK CBasePropertyPage::KeepControl(HWND control, LPARAM argument) {
  auto *page = reinterpret_cast<CBasePropertyPage *>(argument);
  const int id = GetDlgCtrlID(control);
  WCHAR kind[16] = {};
  GetClassNameW(control, kind, 16);
  // Push buttons and group boxes are of class Button too; only the style's type bits tell them
  // from check boxes and radio buttons.
  const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  if (_wcsicmp(kind, L"Edit") == 0) {
    page->keptTexts_[id] = page->ControlText(id);
  } else if (_wcsicmp(kind, L"Button") == 0 && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON ||
                                                   type == BS_RADIOBUTTON)) {
    page->keptChecks_[id] = page->IsChecked(id);
  }
  // TRUE goes on to the next child window; FALSE would end the enumeration and lose the remaining
  // edits.
  return TRUE;
}

void CBasePropertyPage::KeepEdits() {
  keptTexts_.clear();
  keptChecks_.clear();
  EnumChildWindows(dialog_, KeepControl, reinterpret_cast<LPARAM>(this));
}

void CBasePropertyPage::RestoreEdits() {
  for (const auto &kept : keptTexts_) ShowText(kept.first, kept.second);
  for (const auto &kept : keptChecks_) ShowCheck(kept.first, kept.second);
  // From here the live controls hold the edits; dirty_ is still set from before, so they still
  // wait for Apply.
  keptTexts_.clear();
  keptChecks_.clear();
}

void CBasePropertyPage::SetDirty() {
  // Set before the site is told, since the site may call IsPageDirty from within OnStatusChange.
  dirty_ = true;
  if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return TRUE;
  }
  // Null before WM_INITDIALOG, after Deactivate and in the measuring dialog; FALSE leaves the
  // message to the default handling.
  auto *page = reinterpret_cast<CBasePropertyPage *>(GetWindowLongPtrW(dialog, DWLP_USER));
  return page ? page->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CBasePropertyPage::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Apply itself writes the reason text, which must not make the page dirty again. Changes and
  // clicks counted here do not reach OnReceiveMessage; while the page is being filled they do.
  if (message == WM_COMMAND && !filling_ && LOWORD(wParam) != IDC_PAGE_REASON) {
    const WORD notice = HIWORD(wParam);
    if (notice == EN_CHANGE || notice == BN_CLICKED) {
      SetDirty();
      return TRUE;
    }
  }
  return OnReceiveMessage(message, wParam, lParam);
}
