/* Compiles the public header as C, the language of the hosts it is written for. */
#include "confyr.h"

int ConfyrHeaderCheck(void) {
    ConfyrString s = ConfyrStringCreate("text");
    ConfyrString copy = ConfyrStringCopy(s);
    int same = copy == s && ConfyrStringText(copy)[0] == 't';
    ConfyrStringRelease(copy);
    ConfyrStringRelease(s);
    return same;
}
