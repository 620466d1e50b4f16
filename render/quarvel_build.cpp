// Build identification of libquarvel.so, kept inside the library (the only
// names it exports are the OXA_ functions).
namespace quarvel {
extern const char kBuildVersion[];
const char kBuildVersion[] = "Quarvel 0.1.0";
} // namespace quarvel
