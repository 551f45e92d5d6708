// The dialog template of the frame encoder's property page and its
// controls, for the module's resources and the page.
#pragma once

#define IDD_GIF_ENCODER_PAGE 400
#define IDC_ENCODER_QUALITY 401
#define IDC_ENCODER_SHARED_TABLE 402
