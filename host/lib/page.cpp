/*
 * Supplies the blank page as a bilevel PageContent whose rows are all zero bits, which is white
 * since 1 is black.
 */
#include "page.h"

#include <cstring>

namespace {

class BlankPage final : public PageContent {
  public:
    bool IsBilevel() const override { return true; }
    bool IsLandscape() const override { return false; }
    uint8_t ObjectKinds() const override { return 0; }
    // Rows are whole bytes: a width of 4961 dots gives (4961 + 7) / 8 = 621 bytes.
    void Place(const SideGeometry& side) override { rowBytes_ = (side.width + 7) / 8; }
    void RenderRows(int32_t, int32_t rows, uint8_t* out, size_t stride) override {
        for (int32_t r = 0; r < rows; ++r)
            std::memset(out + static_cast<size_t>(r) * stride, 0, static_cast<size_t>(rowBytes_));
    }

  private:
    int32_t rowBytes_ = 0;
};

} // namespace

std::unique_ptr<PageContent> MakeBlankPage() {
    return std::make_unique<BlankPage>();
}
