#pragma once

#include <string>
#include <string_view>

namespace detail {

// The texts of the kit's own screens and controls (system bar buttons, the back button, the
// delete button of lists, the photo picker, the keyboard's keys) in the simulated phone's
// language, as the platform shows them: Chinese when the first of the device's preferred
// languages (DeviceFacts) is a Chinese one, as it is on a new device, and English otherwise.
//
// Each text is named by its English form; a name the table does not hold is answered as it
// is. Read at the time of asking, so a screen made after the language changed speaks the new
// one. Thread: any.
std::string systemText(std::string_view english);

// Whether the device's first preferred language is Chinese.
bool deviceSpeaksChinese();

}  // namespace detail
