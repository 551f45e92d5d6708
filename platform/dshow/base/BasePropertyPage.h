// IPropertyPage on a dialog made from a template in the module's resources:
// a host's property frame (OleCreatePropertyFrame) hands the page the
// filter's or pin's IUnknown, shows the dialog in its own window and asks
// for Apply. A page derives from this, takes its settings interfaces in
// OnConnect, shows the current settings in OnActivate and sets them in
// OnApplyChanges. Every template has the IDC_PAGE_REASON line, where a
// refused Apply says why.
#pragma once

#include <map>
#include <string>

#include "platform/dshow/base/ComPtr.h"
#include "platform/dshow/base/Unknown.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  // A whole number in an edit control: its range and how messages name it.
  struct Number {
    int control;
    const WCHAR *name;
    LONG minimum;
    LONG maximum;
  };

  // dialogId: the page's template in the module's resources; title: the
  // page's tab.
  CBasePropertyPage(IUnknown *outer, int dialogId, const WCHAR *title);
  ~CBasePropertyPage() override;

  FORWARD_IUNKNOWN_TO_OWNER
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **out) override;

  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite *site) override;
  // Makes the dialog as a child of parent at rect, hidden until Show.
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  // The title, and the template's size in pixels.
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO *info) override;
  // One object: OnConnect with it; none: OnDisconnect.
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown **objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT command) override;
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  // OnApplyChanges when the page is dirty. A refusal keeps the page dirty,
  // shows the reason and returns the refusal's HRESULT.
  HRESULT STDMETHODCALLTYPE Apply() override;
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDirectory) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *message) override;

  // The dialog while the page is active, else null.
  HWND Dialog() const { return dialog_; }

 protected:
  // Takes the settings interfaces of object; E_NOINTERFACE when it has none.
  virtual HRESULT OnConnect(IUnknown *object) = 0;
  virtual void OnDisconnect() = 0;
  // Shows the current settings in the controls.
  virtual void OnActivate() = 0;
  // Reads and checks every value first, then sets them all: S_OK, or the
  // refusal with *reason saying why, nothing set.
  virtual HRESULT OnApplyChanges(std::wstring *reason) = 0;
  // The dialog's other messages (a timer, say); FALSE when not handled.
  virtual INT_PTR OnReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void ShowNumber(int control, LONG value);
  // False, with the reason, for text that is no whole number in range.
  bool ReadNumber(const Number &number, LONG *value, std::wstring *reason) const;
  void ShowText(int control, const std::wstring &text);
  void ShowCheck(int control, bool checked);
  // What the control holds: the dialog's, or while the page is not active
  // the edit kept from when it was.
  std::wstring ControlText(int control) const;
  bool IsChecked(int control) const;
  // Tells the site that the page has changes to apply.
  void SetDirty();

 private:
  // Edits not applied yet outlive the dialog (a frame deactivates a page
  // when another tab shows, and may apply it later): the texts of the edit
  // controls and the states of the check boxes and radio buttons.
  void KeepEdits();
  void RestoreEdits();
  static BOOL CALLBACK KeepControl(HWND control, LPARAM page);

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  const int dialogId_;
  const std::wstring title_;
  ComPtr<IPropertyPageSite> site_;
  HWND dialog_;
  bool dirty_;
  std::map<int, std::wstring> keptTexts_;
  std::map<int, bool> keptChecks_;
  // Set while OnActivate fills the controls, whose change notices are then
  // no edits of the user's.
  bool filling_;
};
