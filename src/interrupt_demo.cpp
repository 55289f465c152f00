// Shows the ways in which an interrupt handler comes to run: called directly, raised by the program
// itself, and delivered by the console's interrupt event on a thread of the platform.
#include "runtime/runtime.h"

namespace {

constexpr char kHandlerMessage[] = "\n\rIn velmor! \n(Taste druecken)\n\n\r";
constexpr char kAnnouncement[] = "\n\rEreignis wird ausgeloest: \n(Taste druecken)\n\n";

// The interrupt handler: announces itself and blocks until a key is pressed.
void velmor(int) {
  rt::printf(kHandlerMessage);
  rt::wait_for_key();
}

}  // namespace

int main(int, char**, char**) {
  rt::signal(SIGINT, velmor);

  // Registering the same handler again yields it, and calling that is an ordinary call. An
  // interrupt event between the two registrations leaves the default behind instead, which is not
  // called.
  const rt::Handler previous = rt::signal(SIGINT, velmor);
  if (previous != SIG_DFL && previous != SIG_IGN && previous != SIG_ERR) previous(SIGINT);

  rt::printf(kAnnouncement);
  rt::wait_for_key();

  rt::raise(SIGINT);
  return 0;
}
