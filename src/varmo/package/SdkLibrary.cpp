// The shared library's objects all come from the static libraries it links
// whole; a shared library target needs one source of its own.
namespace varmo::package {
[[maybe_unused]] static constexpr int kSdkLibrary = 0;
}  // namespace varmo::package
