// Arranges its children in a grid of equal-width columns, row by row, with
// vertical scrolling ("TileLayout"). Each child is centred in its tile; a
// row is as high as its tallest child. With an item width the column count
// follows the client width, otherwise "columns" sets it.
#pragma once

#include "ui/core/ContainerUI.h"

namespace Dovra {

class CTileLayoutUI : public CContainerUI {
 public:
  CTileLayoutUI();
  ~CTileLayoutUI() override;

  StringW GetClassName() const override;  // "TileLayout"
  void* GetInterfaceByName(const StringW& name) override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  // "itemsize" (cx,cy) and "columns", else the container's.
  void SetAttribute(const StringW& name, const StringW& value) override;

  // Design units. Only the width places children: a width above 0 makes
  // the column count client width / item width; the height is kept only.
  CUiSize GetItemSize() const { return itemSize_; }
  void SetItemSize(SIZE size);
  // The count of the last layout when an item width decided it.
  int GetColumns() const { return columns_; }
  void SetColumns(int columns);  // Values below 1 are ignored.

 protected:
  CUiSize itemSize_;
  int columns_ = 1;
};

}  // namespace Dovra
