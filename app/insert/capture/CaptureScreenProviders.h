#pragma once
// Installs the flows of the camera and pictures into the screen providers: the barcode scanner (from the
// lists), text recognition (from the book form and the quote editor) and the cover editor (from the form).

namespace shelvara {

struct ScreenProviders;

void installCaptureProviders(ScreenProviders& providers);

} // namespace shelvara
