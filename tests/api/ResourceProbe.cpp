// Prints the resource bundle the public API finds from where this program
// runs, or "none".
#include <iostream>

#include "varmo/api/view/PublicApiResources.h"

int main() {
    std::cout << varmo::sdk::PublicApiResources::resourceBundleWithOpen(true).value_or("none") << '\n';
    return 0;
}
