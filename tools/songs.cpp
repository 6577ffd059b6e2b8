#include "assetgen.h"
namespace assetgen {
const std::vector<SongSpec> &songs() { static const std::vector<SongSpec> t; return t; }
}
