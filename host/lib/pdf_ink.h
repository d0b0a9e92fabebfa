// ProbePageInk: which inks a PDF page paints with, found by running its content once through an
// output device that draws nothing and only looks at the colours of what would be drawn. It
// decides how the page is rendered: black and white pages in 1 bit, neutral pages in 8-bit
// gray, the others in colour. Doubtful cases (patterns, images in colour spaces other than
// DeviceGray) count as colour, so that a page is never rendered with less than it needs.
#pragma once

class PDFDoc;

enum class PageInk {
    BlackWhite, // only black and white, opaque, no images
    Gray,       // neutral colours (red = green = blue) only
    Colour,
};

// `page` counts from 1.
PageInk ProbePageInk(PDFDoc& doc, int page);
