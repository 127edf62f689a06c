#pragma once
// The add-contact alert of the lending flows: a title, a message, a name field and a surname field, and the
// buttons Save and Cancel. Save hands the two texts, as typed, to the handler; Cancel only closes it. The
// coordinators present it; presenters reach it through their flow's role and never see the widget.

#include "app/lending/NewContact.h"
#include "platform/ui/AlertController.h"

#include <memory>

namespace shelvara {

class NewContactAlert {
public:
    // The fields carry these tags (the "tag" property), so the handler finds them whatever their order.
    static constexpr int nameTag = 0;
    static constexpr int surnameTag = 1;

    static std::shared_ptr<platform::AlertController> make(NewContact::Handler save);
};

} // namespace shelvara
