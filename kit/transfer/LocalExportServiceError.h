#pragma once
// Why an export gives no file: no place for it or the write failed (for either file), the PDF listing could
// not be laid out or drawn (its message says why), or the program was asked to end while it was made.

namespace shelvara {

enum class LocalExportServiceError { cannotConvertToCsv, cannotLayOutPdf, stopped };

} // namespace shelvara
