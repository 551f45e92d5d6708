/* The release's headers from C: the three filters created by CLSID and
 * every interface reached through its vtable. */
#define COBJMACROS
#include <windows.h>
#include <dshow.h>
#include <stdio.h>

#include "animux/animux.h"

/* Runs one chain of calls that stops at the first failure: create the objects, query their
   interfaces, then set values and read them back. Success and failure share one exit, which
   releases whatever was obtained. COM must already be initialised on the calling thread, as wmain
   does; a result of 0 makes wmain skip the export. */
int CheckSurfaceFromC(void) {
  IUnknown *mux = NULL, *flc = NULL, *encoder = NULL;
  IAnimatedGifLoop *loop = NULL;
  IGifFrameEncoderSettings *gif = NULL;
  /* Starts at a value the check rejects, so a GetQuality that succeeds without writing its result
     still fails the comparison with 80. */
  LONG percent = -1;
  IProgressPosition *progress = NULL;
  IQuickTimeExportSettings *settings = NULL;
  ITagWriter *tags = NULL;
  unsigned char flag = 0;
  BYTE quality = 0;
  /* Zero is the expected position before any run, so the start value must differ from it. */
  double seconds = -1;
  int ok = 0;
  /* The && order matters: each pointer is used only after the call that fills it has succeeded. */
  if (SUCCEEDED(CoCreateInstance(&CLSID_AnimatedGifMux, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void **)&mux)) &&
      SUCCEEDED(CoCreateInstance(&CLSID_QuickTimeExport, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void **)&flc)) &&
      SUCCEEDED(CoCreateInstance(&CLSID_GifFrameEncoder, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown,
                                 (void **)&encoder)) &&
      SUCCEEDED(encoder->lpVtbl->QueryInterface(encoder, &IID_IGifFrameEncoderSettings, (void **)&gif)) &&
      SUCCEEDED(gif->lpVtbl->SetQuality(gif, 80)) && SUCCEEDED(gif->lpVtbl->GetQuality(gif, &percent)) &&
      percent == 80 &&
      SUCCEEDED(mux->lpVtbl->QueryInterface(mux, &IID_IAnimatedGifLoop, (void **)&loop)) &&
      SUCCEEDED(mux->lpVtbl->QueryInterface(mux, &IID_IProgressPosition, (void **)&progress)) &&
      SUCCEEDED(flc->lpVtbl->QueryInterface(flc, &IID_IQuickTimeExportSettings, (void **)&settings)) &&
      SUCCEEDED(flc->lpVtbl->QueryInterface(flc, &IID_ITagWriter, (void **)&tags)) &&
      SUCCEEDED(loop->lpVtbl->SetLoop(loop, 1)) && SUCCEEDED(loop->lpVtbl->GetLoop(loop, &flag)) && flag == 1 &&
      SUCCEEDED(progress->lpVtbl->GetPosition(progress, &seconds)) && seconds == 0 &&
      SUCCEEDED(settings->lpVtbl->SetQuality(settings, 60)) &&
      SUCCEEDED(settings->lpVtbl->GetQuality(settings, &quality)) && quality == 60 &&
      SUCCEEDED(tags->lpVtbl->SetTag(tags, "TT2", "from C"))) {
    ok = 1;
  }
  /* A pointer still NULL marks a step the chain never reached. */
  if (tags) tags->lpVtbl->Release(tags);
  if (settings) settings->lpVtbl->Release(settings);
  if (progress) progress->lpVtbl->Release(progress);
  if (loop) loop->lpVtbl->Release(loop);
  if (gif) gif->lpVtbl->Release(gif);
  if (encoder) encoder->lpVtbl->Release(encoder);
  if (flc) flc->lpVtbl->Release(flc);
  if (mux) mux->lpVtbl->Release(mux);
  /* The second text covers any failed step, including a value read back wrong. */
  printf("C: %s\n", ok ? "every interface answers" : "an interface is missing");
  return ok;
}
