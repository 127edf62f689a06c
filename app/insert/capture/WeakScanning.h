#pragma once
// The Scanning role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/insert/capture/Scanning.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakScanning : public WeakRole<Scanning> {
public:
    using WeakRole::WeakRole;

    void showDetail(const Book& book) override { forward(&Scanning::showDetail, book); }
    void dismiss() override { forward(&Scanning::dismiss); }
};

} // namespace shelvara
