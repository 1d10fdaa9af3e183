// Install paths below the destination kept as the file system compares them: two paths that differ only in letter
// case (in the package's code page) are one file, and find one entry.
#ifndef INSTALL_PATH_MAP_H
#define INSTALL_PATH_MAP_H

#include <stdint.h>
#include <map>
#include <string>
#include "../src/portable/name_rules.h"

// The category folder and the name, letter case folded as the file system compares names: two install names of one
// key are one file.
std::string InstallPathKey(int32_t category, const std::string &name, const CodePageTraits &traits);

// A value for each install path, found again by any path that is the same file.
template <typename Value>
class InstallPathMap {
public:
    explicit InstallPathMap(const CodePageTraits *traits) : traits_(traits) {}

    // The value of the path that is the same file as category and name, or NULL.
    const Value *Find(int32_t category, const std::string &name) const
    {
        typename std::map<std::string, Value>::const_iterator found = values_.find(Key(category, name));
        return found == values_.end() ? NULL : &found->second;
    }

    // Keeps value for the path, in place of the value of any path that is the same file.
    void Put(int32_t category, const std::string &name, const Value &value) { values_[Key(category, name)] = value; }

    const std::map<std::string, Value> &Values() const { return values_; }

private:
    std::string Key(int32_t category, const std::string &name) const { return InstallPathKey(category, name, *traits_); }

    const CodePageTraits *traits_;
    std::map<std::string, Value> values_;
};

#endif
