// The dialog template of the mux's property page and its controls, for the
// module's resources and the page.
#pragma once

#define IDD_GIF_MUX_PAGE 300
#define IDC_MUX_LOOP 301
#define IDC_MUX_POSITION 302
#define IDC_MUX_SHARED_TABLE 303
