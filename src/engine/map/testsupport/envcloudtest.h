// A cloud texture file for the cloud-layer tests, written by the image
// writer into a scratch folder that lives as long as the object.
#pragma once

#include <cstdint>
#include <string>

class CEnvCloudTestFile {
public:
    // An 8 x 8 DDS of four levels, every texel argb.
    explicit CEnvCloudTestFile(uint32_t argb);
    ~CEnvCloudTestFile();
    CEnvCloudTestFile(const CEnvCloudTestFile &) = delete;
    CEnvCloudTestFile &operator=(const CEnvCloudTestFile &) = delete;

    const char16_t *Path() const { return m_path.c_str(); }
    bool Written() const { return m_written; }

private:
    std::string m_dir;
    std::u16string m_path;
    bool m_written = false;
};
