// The names under which the builder writes a file before it takes its own name.
#include "numbered_name.h"

std::string NumberedTemporaryName(const std::string &base, int attempt)
{
    return attempt == 0 ? base : base + std::to_string(attempt);
}

int IsNumberedTemporaryName(const std::string &name, const std::string &base)
{
    return name.compare(0, base.size(), base) == 0 &&
           name.find_first_not_of("0123456789", base.size()) == std::string::npos;
}
