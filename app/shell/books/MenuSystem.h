#pragma once
// Whether bar items carry menus (the current desktop) or the same commands are separate bar items and
// action sheets (the older form). Lists build both forms and ask here at run time; tests switch it.

namespace shelvara {

class MenuSystem {
public:
    static bool barItemMenusAvailable();
    static void setBarItemMenusAvailable(bool available);
};

} // namespace shelvara
