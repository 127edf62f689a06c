#pragma once
// Why an export file could not be written (no place for it, or the write failed).

namespace shelvara {

enum class LocalExportServiceError { cannotConvertToCsv };

} // namespace shelvara
