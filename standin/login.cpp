#include "standin/login.h"

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/text/numbers.h"
#include "standin/ini_text.h"

namespace krv::standin {

std::optional<Login> read_login(const std::string& data_dir) {
    auto ini = read_ini_text(winpath::join(data_dir, COMMON_INI));
    if (!ini)
        return std::nullopt;
    auto login = ini_value(*ini, "", INI_LOGIN);
    auto number = login ? text::parse_int(*login) : std::nullopt;
    if (!number || *number <= 0)
        return std::nullopt;
    return Login{*number, ini_value(*ini, "", INI_SERVER).value_or("")};
}

}  // namespace krv::standin
