// The dialog template of the frame encoder's property page and its
// controls, for the module's resources and the page.
#pragma once

#define IDD_GIF_ENCODER_PAGE 400
#define IDC_ENCODER_QUALITY 401
#define IDC_ENCODER_SHARED_TABLE 402
#define IDC_ENCODER_WIDTH 403
#define IDC_ENCODER_HEIGHT 404
#define IDC_ENCODER_RATE_FRAMES 405
#define IDC_ENCODER_RATE_SECONDS 406
#define IDC_ENCODER_DITHER_NONE 407
#define IDC_ENCODER_DITHER_ORDERED 408
#define IDC_ENCODER_DITHER_DIFFUSION 409
