/*
 * Prints a PDF job. The whole file is loaded, the printing system's options are built for its page
 * count, the page-ranges selection becomes a page list, and a DeviceJob prints that list. Errors
 * while preparing are recorded on the DeviceJob, so Finish still reports them to the job.
 */
#include "document_filter.h"

#include "device_job.h"
#include "document.h"
#include "job_fields.h"
#include "page_source.h"

#include <memory>

namespace {

struct PrintOptionsDeleter {
    void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};

// The pages that page-ranges selects (first and last count from 1).
std::vector<PageContent*> SelectedPages(const Document& document,
                                        const pappl_pr_options_t& options) {
    std::vector<PageContent*> pages;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        // Page numbers count from 1: with first_page 2 and last_page 3, the pages at indexes 1 and
        // 2 are kept.
        size_t number = i + 1;
        if (number >= options.first_page && number <= options.last_page)
            pages.push_back(document.pages[i].get());
    }
    return pages;
}

} // namespace

bool PrintDocumentFile(pappl_job_t* job, pappl_device_t* device, void*) {
    try {
        // document and pages are declared before run, so they are destroyed after it. run's
        // destructor joins the worker that reads those pages.
        Document document;
        std::unique_ptr<PageList> pages;
        DeviceJob run(job, device);
        try {
            document = LoadDocument(papplJobGetFilename(job));
            std::unique_ptr<pappl_pr_options_t, PrintOptionsDeleter> options(
                papplJobCreatePrintOptions(job, static_cast<unsigned>(document.pages.size()),
                                           true));
            if (!options)
                throw std::bad_alloc();
            JobOptions fields =
                JobFields(job, *options, JobPaper(*options), options->printer_resolution[0]);
            fields.output = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
            pages = std::make_unique<PageList>(SelectedPages(document, *options));
            papplJobSetImpressions(job, pages->Count());
            run.Start(fields, *pages);
        } catch (const std::exception& error) {
            run.Fail(error.what());
        }
        // Finish runs even when preparing failed, so the failure reaches the job's log and
        // message.
        return run.Finish();
    } catch (...) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The document could not be printed.");
        return false;
    }
}
