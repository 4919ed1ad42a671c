// The merge of a step's rows into a .docx template: one copy of the template's body per
// record, its placeholders replaced by the record's values, a page break between two
// copies, written as a new document beside the template, which is never changed.
#pragma once

#include <string>

#include "drivers/MxIntf.h"

namespace sorbelin {

// The placeholder of a field, counted from 1, in a format where %d stands for the number
// ("_FIELD%d_" gives _FIELD2_ for the second field) and %% for a percent sign.
std::string PlaceholderOf(const std::string& format, int field);

// The document a merge into that template writes: the template's name with "-merged"
// before its extension (letters.DOCX gives letters-merged.DOCX), in its directory; a
// document there whose name differs only in case is that one.
std::string MergedDocumentName(const std::string& templateName);

// Merges the dataset's rows from the first into the template and writes the merged
// document (MergedDocumentName), replacing it whole once complete. Answers the number of
// records merged; a result without rows writes nothing, removes the merged document of an
// earlier run and answers 0. Raises EMxException when the template cannot be read or is
// no document, or the document cannot be written or removed.
long long MergeDocument(const std::string& templateName, TIMxDataset& dataset,
                        const std::string& placeholderFormat);

}  // namespace sorbelin
