#pragma once
// Whether the running program is an extension (the intents and widgets programs) or the application.
// Each program states it once at start-up, before it uses the kit; a program that says nothing is the
// application. The answer decides which system-wide save name a process posts and which it observes.

namespace shelvara {

bool isAppExtension();
void setIsAppExtension(bool extension);

} // namespace shelvara
