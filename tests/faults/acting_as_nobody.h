// Root reads a mode-000 file all the same. To see the game refused such a file, a test that
// runs as root acts as nobody while the game loads: only the process's effective ids change,
// and they are given back when the object goes.
#pragma once

#include <pwd.h>
#include <unistd.h>

class ActingAsNobody {
  public:
    ActingAsNobody() {
        if (geteuid() != 0) {
            possible = true;
            return;
        }
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || setegid(nobody->pw_gid) != 0) {
            return;
        }
        if (seteuid(nobody->pw_uid) != 0) {
            static_cast<void>(setegid(0));
            return;
        }
        possible = switched = true;
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;
    ~ActingAsNobody() {
        if (switched) {
            static_cast<void>(seteuid(0));
            static_cast<void>(setegid(0));
        }
    }

    // False when the process is root and cannot become nobody (no such user, or one its
    // user namespace does not map), so an unreadable file cannot be tried.
    bool possible = false;

  private:
    bool switched = false;
};
