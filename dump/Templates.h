// `ostrel-dump --template KEY`: the decoded menu or dialog of a resource leaf,
// language by language, as text or as JSON.
#pragma once

#include <ostream>
#include <string>

namespace ostrel {
class Context;
}

namespace ostrel::dump {

// Prints the templates of the resource leaf keyed `key`. Returns 0, or the exit
// status with `error` set: 2 for a key the tree does not have, 1 for a node that
// is not a menu or dialog resource (or whose data are not in the file).
int PrintTemplate(Context& ctx, const std::string& key, bool json, std::ostream& out,
                  std::string& error);

}  // namespace ostrel::dump
