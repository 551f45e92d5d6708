// The dialog templates of the export pins' property pages and their
// controls, for the module's resources and the pages.
#pragma once

#define IDD_VIDEO_IN_PAGE 200
#define IDC_VIDEO_QUALITY 201
#define IDC_VIDEO_DATA_RATE 202
#define IDC_VIDEO_FRAME_RATE 203

#define IDD_AUDIO_IN_PAGE 210
#define IDC_AUDIO_FORMAT 211
