// job-state-reasons of a job held until a time or period. PAPPL 1.3 lists a job's reasons up to
// "warnings-detected" only, so a job whose one reason is "job-hold-until-specified" is answered
// with no job-state-reasons at all (in Print-Job, Get-Job-Attributes, Get-Jobs and events). The
// program defines the library's copy of a job's state attributes itself: the library's own,
// with that reason added where it left the attribute out.
#include "library_overrides.h"

#include <pappl/pappl.h>

#include <dlfcn.h>

namespace {

using CopyState = void (*)(pappl_job_t*, ipp_tag_t, ipp_t*, cups_array_t*);

bool Requested(cups_array_t* requested, const char* name) {
    return requested == nullptr || cupsArrayFind(requested, const_cast<char*>(name)) != nullptr;
}

} // namespace

// The library's attributes are made in a message of their own first, so that only this job's
// are looked at (a Get-Jobs reply holds many jobs).
extern "C" __attribute__((visibility("default"))) void
_papplJobCopyStateNoLock(pappl_job_t* job, ipp_tag_t group, ipp_t* ipp, cups_array_t* requested) {
    static const auto library =
        reinterpret_cast<CopyState>(dlsym(RTLD_NEXT, "_papplJobCopyStateNoLock"));
    if (library == nullptr)
        return;
    ipp_t* state = ippNew();
    if (state == nullptr) {
        library(job, group, ipp, requested);
        return;
    }
    library(job, group, state, requested);
    // Reasons left out are reasons past the library's list, of which there is this one.
    if (Requested(requested, "job-state-reasons") &&
        ippFindAttribute(state, "job-state-reasons", IPP_TAG_ZERO) == nullptr)
        ippAddString(state, group, IPP_CONST_TAG(IPP_TAG_KEYWORD), "job-state-reasons", nullptr,
                     "job-hold-until-specified");
    for (ipp_attribute_t* attr = ippFirstAttribute(state); attr != nullptr;
         attr = ippNextAttribute(state))
        ippCopyAttribute(ipp, attr, 0);
    ippDelete(state);
}
