/*
 * Keeps one table of named transformers for the whole process. Registering and looking up take the
 * same mutex, and a lookup hands out shared ownership, so a transformer already fetched stays
 * alive when its name is replaced or removed.
 */
#include "platform/store/ValueTransformer.h"

#include <QHash>
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const ValueTransformer>> transformers;
};

Registry& registry() {
    static Registry* shared = new Registry(); // lives for the process
    return *shared;
}

} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer,
                                           const QString& name) {
    std::lock_guard lock(registry().mutex);
    // A null transformer takes the name out of the table; a name registered twice keeps the later
    // one.
    if (transformer)
        registry().transformers.insert(name, std::move(transformer));
    else
        registry().transformers.remove(name);
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformer(const QString& name) {
    std::lock_guard lock(registry().mutex);
    // An unknown name gives a null pointer, which the caller has to test.
    return registry().transformers.value(name);
}

} // namespace platform
