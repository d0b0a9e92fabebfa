/*
 * Runs a PDF page's content through an output device that draws nothing and keeps one ink level,
 * raised from black and white to gray to colour as fills, strokes, glyphs, image masks, images and
 * blends come by. The level only ever rises. Once it reaches colour, the abort callback ends
 * poppler's display of the page early. ProbePageInk makes a fresh probe for each call and answers
 * the level it ended on.
 */
#include "pdf_ink.h"

#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>

#include <algorithm>

namespace {

class InkProbe final : public OutputDev {
  public:
    PageInk ink() const { return ink_; }
    // Colour is the highest level, so nothing drawn later could change the answer; the abort
    // callback asks this.
    bool Done() const { return ink_ == PageInk::Colour; }

    bool upsideDown() override { return true; }
    // With useDrawChar true each glyph reaches drawChar, so its colour is noted;
    // interpretType3Chars true runs Type 3 glyph drawings through this device as well.
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return true; }

    void stroke(GfxState* state) override { NoteStroke(state); }
    void fill(GfxState* state) override { NoteFill(state); }
    void eoFill(GfxState* state) override { NoteFill(state); }

    void drawChar(GfxState* state, double, double, double, double, double, double, CharCode, int,
                  const Unicode*, int) override {
        // Text render modes: 0 fill, 1 stroke, 2 both, 3 neither (4 to 7 also clip).
        int mode = state->getRender() & 3;
        // Modes 4 to 7 add clipping to 0 to 3, hence the mask: mode 6 gives 6 & 3 = 2 and counts
        // as both fill and stroke.
        if (mode == 0 || mode == 2)
            NoteFill(state);
        if (mode == 1 || mode == 2)
            NoteStroke(state);
    }

    // Scaled masks and images have gray edges: at least gray.
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override {
        NoteFill(state);
        // A mask drawn in pure black still raises the page to gray, for its scaled edges.
        Raise(PageInk::Gray);
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  bool invert, bool inlineImg, double* baseMatrix) override {
        NoteFill(state);
        Raise(PageInk::Gray);
        OutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg,
                                            baseMatrix);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override {
        NoteImage(colorMap);
        OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                             inlineImg);
    }
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                         int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override {
        NoteImage(colorMap);
        OutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                   maskWidth, maskHeight, maskInvert, maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                             int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                             bool maskInterpolate) override {
        NoteImage(colorMap);
        OutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate,
                                       maskStr, maskWidth, maskHeight, maskColorMap,
                                       maskInterpolate);
    }

    // Transparency blends: neutral colours stay neutral, but black and white do not stay so.
    void paintTransparencyGroup(GfxState*, const double*) override { Raise(PageInk::Gray); }
    void setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*) override {
        Raise(PageInk::Gray);
    }

  private:
    // Relies on the enum order BlackWhite < Gray < Colour, so max keeps the highest level seen.
    void Raise(PageInk ink) { ink_ = std::max(ink_, ink); }

    void NoteFill(GfxState* state) {
        Note(state, state->getFillColorSpace(), state->getFillColor(), state->getFillOpacity());
    }
    void NoteStroke(GfxState* state) {
        Note(state, state->getStrokeColorSpace(), state->getStrokeColor(),
             state->getStrokeOpacity());
    }

    void Note(GfxState* state, GfxColorSpace* space, const GfxColor* colour, double opacity) {
        // A missing space or a pattern has no single colour to check, so it counts as colour.
        if (space == nullptr || space->getMode() == csPattern) {
            Raise(PageInk::Colour);
            return;
        }
        GfxRGB rgb;
        space->getRGB(colour, &rgb);
        // Any unequal channel means colour: an RGB of 0.5, 0.5, 0.6 is colour, while 0.5, 0.5, 0.5
        // goes on to the gray test.
        if (rgb.r != rgb.g || rgb.g != rgb.b) {
            Raise(PageInk::Colour);
            return;
        }
        // Only component 0 (black) or gfxColorComp1 (full, white) is black and white. A 50% gray,
        // or black at opacity 0.5 or in a non-normal blend mode, makes the page gray.
        bool blackOrWhite = rgb.r == 0 || rgb.r == gfxColorComp1;
        if (!blackOrWhite || opacity < 1 || state->getBlendMode() != gfxBlendNormal)
            Raise(PageInk::Gray);
    }

    void NoteImage(GfxImageColorMap* colorMap) {
        // Only DeviceGray images count as gray, even one holding just black and white pixels;
        // every other space, or a missing map, counts as colour.
        bool gray = colorMap != nullptr && colorMap->getColorSpace() != nullptr &&
                    colorMap->getColorSpace()->getMode() == csDeviceGray;
        Raise(gray ? PageInk::Gray : PageInk::Colour);
    }

    // A page that paints nothing stays black and white.
    PageInk ink_ = PageInk::BlackWhite;
};

// poppler's abort check: `probe` is the data pointer handed to displayPage beside it.
bool StopAtColour(void* probe) {
    return static_cast<InkProbe*>(probe)->Done();
}

} // namespace

PageInk ProbePageInk(PDFDoc& doc, int page) {
    InkProbe probe;
    // The same page area as the rendering's (crop box, annotations drawn), at 72 dpi: the probe
    // draws nothing, so the resolution only scales coordinates.
    doc.displayPage(&probe, page, 72, 72, 0, false, true, false, StopAtColour, &probe);
    // Colour when the display stopped early, otherwise the highest level the whole page raised.
    return probe.ink();
}
