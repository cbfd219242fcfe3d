#include "BoardWiring.h"

namespace zantor::sim {

namespace {

std::optional<ModemLines::Line> LineNamed(std::string_view name) {
    if (name == "dtr") return ModemLines::Line::Dtr;
    if (name == "rts") return ModemLines::Line::Rts;
    return std::nullopt;
}

}  // namespace

std::optional<BoardWiring> ParseBoardWiring(std::string_view text, std::string& error) {
    std::optional<ModemLines::Line> reset, boot;
    bool inverted = false;
    const std::string whole(text);
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item == "inverted" && !inverted) {
            inverted = true;
            continue;
        }
        const auto equals = item.find('=');
        const std::string_view pin = item.substr(0, equals);
        const auto line = equals == std::string_view::npos ? std::nullopt : LineNamed(item.substr(equals + 1));
        auto& slot = pin == "reset" ? reset : boot;
        if (!line || (pin != "reset" && pin != "boot") || slot) {
            error = "'" + whole + "' is not reset=dtr,boot=rts or reset=rts,boot=dtr (then optionally ,inverted)";
            return std::nullopt;
        }
        slot = line;
    }
    if (!reset || !boot || *reset == *boot) {
        error = "'" + whole + "' needs the reset pin on one line and the boot pin on the other (reset=dtr,boot=rts)";
        return std::nullopt;
    }
    error.clear();
    return BoardWiring{*reset, *boot, inverted};
}

}  // namespace zantor::sim
