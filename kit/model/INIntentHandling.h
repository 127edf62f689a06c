#pragma once
// The base of the five handling protocols: what the intents program's entry hands out for an intent and
// then asks, as the protocol of that intent, to resolve, offer choices, confirm and handle.

namespace shelvara {

class INIntentHandling {
public:
    virtual ~INIntentHandling() = default;
};

} // namespace shelvara
