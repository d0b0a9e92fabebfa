// CupsRasterSource: the pages of a CUPS raster stream, as libcups reads it, handed to the job
// driver one at a time and read row by row as the driver renders them, so that no page is
// held in memory. 1-bit black pages give 1-bit rows; 8-bit gray, 8-bit black and 24-bit RGB
// pages give blue-green-red rows for the plug-in's gray conversion. A page lands at the side's
// top-left corner, cut or padded with white where its size differs from the paper's.
//
// A regular file is Repeatable: every page can be read again through a reader of its own. A
// pipe is read once; the rest of a page that is still needed when the next page is read (the
// front of a duplex sheet) is kept in an unnamed temporary file.
//
// A stream that breaks off, or a page this host cannot print (another colour order or depth,
// a resolution other than the job's), ends the pages: the page in progress is finished in
// white, Next answers null from then on, and Error says what happened. Once the job is
// cancelled, a stream that breaks off is no error.
#pragma once

#include "page_source.h"

#include <atomic>
#include <memory>
#include <string>

class CupsRasterSource final : public PageSource {
  public:
    // Reads `fd` from its current offset; the caller keeps and closes it. `name` names the
    // stream in messages. `cancel` (may be null) is the job's cancel flag.
    CupsRasterSource(int fd, std::string name, const std::atomic<bool>* cancel = nullptr);
    ~CupsRasterSource() override;
    CupsRasterSource(const CupsRasterSource&) = delete;
    CupsRasterSource& operator=(const CupsRasterSource&) = delete;

    PageContent* Next() override;
    bool Repeatable() const override;
    void Restart() override;

    // Why the pages ended early; empty when the stream ended as it should.
    const std::string& Error() const;
    // The pages read so far.
    int32_t PagesRead() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
