// Prints the resource bundle the public API finds from where this program
// runs, or "none". It includes the whole public API, so a package host that
// builds it proves the package brings the language standard its headers need.
#include <iostream>

#include "varmo/varmo.h"

int main() {
    std::cout << varmo::sdk::PublicApiResources::resourceBundleWithOpen(true).value_or("none") << '\n';
    return 0;
}
