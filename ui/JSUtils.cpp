#include "ui/JSUtils.h"

std::string JSUtils::jsForFetchingTitle() {
    // The blanks are part of the script as the web view has always been given it.
    return "function func()            {            var s=document.title;            "
           "return s;            };             func();";
}
