#pragma once
// The writes a presenter has on their way to the store. The store may wait for another program's write for
// many seconds: from the start of the first write to the end of the last one the screen shows that it saves
// and takes no edit (MainViewProtocol::setSaving). Main thread only.

#include <memory>

namespace shelvara {

class MainViewProtocol;

class SavingState {
public:
    bool isSaving() const { return m_pending > 0; }
    // A write starts; the screen shows that it saves when it is the first.
    void begin(const std::shared_ptr<MainViewProtocol>& view);
    // A write ended (whatever its answer); the screen is given back when it was the last.
    void end(const std::shared_ptr<MainViewProtocol>& view);

private:
    int m_pending = 0;
};

} // namespace shelvara
