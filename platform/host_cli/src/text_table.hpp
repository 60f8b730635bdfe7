#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvolin::monitoring_modules::host_cli {

// Text from the module or a server made safe for a terminal: trailing line ends dropped, other
// control characters (C0, DEL, C1) shown as '?', so no escape sequence reaches the terminal.
std::string printable(const std::string& text);

// Columns padded to their widest cell (counted in code points), two blanks apart.
class text_table final {
public:
    explicit text_table(std::vector<std::string> headers);
    void add_row(std::vector<std::string> cells);
    void print(std::ostream& out, const std::string& indent) const;

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tarvolin::monitoring_modules::host_cli
