#include "kit/transfer/PendingWork.h"

namespace shelvara {

namespace {

// Leaves the group when the last copy of its ticket goes.
class PendingWorkTicket {
public:
    explicit PendingWorkTicket(const platform::DispatchGroup& group) : m_group(group) {}
    ~PendingWorkTicket() { m_group.leave(); }
    PendingWorkTicket(const PendingWorkTicket&) = delete;
    PendingWorkTicket& operator=(const PendingWorkTicket&) = delete;

private:
    platform::DispatchGroup m_group;
};

} // namespace

PendingWork::Ticket PendingWork::begin() const {
    m_group.enter();
    return std::make_shared<const PendingWorkTicket>(m_group);
}

void PendingWork::wait() const {
    m_group.wait();
}

} // namespace shelvara
