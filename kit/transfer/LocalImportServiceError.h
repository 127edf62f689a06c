#pragma once
// Why a CSV file could not be read: its bytes are not UTF-8 text (or hold no header line for an
// import), or no column name could be read from it; or why an import stored nothing: the program was asked
// to end before its books were read.

namespace shelvara {

enum class LocalImportServiceError { notCsvFile, noHeaders, stopped };

} // namespace shelvara
