#pragma once
// Text for widgets from the UTF-8 the rest of the program keeps (names, answers, product facts).

#include <QString>

#include <string_view>

namespace kalvora::ui {

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kalvora::ui
