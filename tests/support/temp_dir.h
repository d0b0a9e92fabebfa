// A private temporary folder for one test: a fresh folder with a random name under the system's
// temporary folder, removed with everything in it. Test programs run side by side (several
// builds, several Wine prefixes sharing /tmp), so no test writes a fixed name there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` into the file `name` in the folder; answers its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

  private:
    std::string path_;
};
