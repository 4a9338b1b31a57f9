/*
 * Holds the open texture and the colour state it is viewed in, and announces each change by a Qt
 * signal. Replacing the texture sets the own-palette flag from the format and, for indexed
 * formats, loads the texture's palette into the colour map. Choosing a colour map stores a fully
 * lit copy and recolours the texture through applyColourMap, which sets the map, relights it and
 * recolours. setLightLevel recolours only when the first cell is 8-bit.
 */
#include "app/TextureDocument.h"

#include "model/Raster.h"

namespace veldo::app {

TextureDocument::TextureDocument(QObject* parent) : QObject(parent) {}

void TextureDocument::setTexture(const TBMPARRAY& texture, TFormat format) {
    texture_.Assign(texture);
    textureReplaced(format);
}

void TextureDocument::setTexture(TBMPARRAY&& texture, TFormat format) {
    // The moved-in texture takes the document's current name rather than keeping its own.
    std::string name = std::move(texture_.name);
    texture_ = std::move(texture);
    texture_.name = std::move(name);
    textureReplaced(format);
}

void TextureDocument::textureReplaced(TFormat format) {
    format_ = format;
    // Until the caller says otherwise, only a format with an internal colour
    // map brings a palette of its own.
    ownPalette_ = HasOwnColourMap(format);
    // Emitted after ownPalette_ is updated, so listeners get the name that now applies.
    emit colourMapNameChanged(shownColourMapName());
    if (IsIndexedFormat(format)) {
        colourMap_.SetRGB(texture_.GetCMP());
        // A texture with its own colour map is not lit by the game's table.
        colourMap_.HasLightTable = !HasOwnColourMap(format);
        emit colourMapChanged();
    }
    emit textureChanged();
}

void TextureDocument::chooseColourMap(const TCMP& colourMap, const QString& name) {
    chosenColourMap_ = colourMap;
    chosenColourMap_.HasLightTable = true;
    chosenColourMap_.LightLevelRemap(kFullLight);
    chosenColourMapName_ = name;
    ownPalette_ = false;
    emit colourMapNameChanged(shownColourMapName());
    applyColourMap(chosenColourMap_);
}

void TextureDocument::setOwnPalette(bool own) {
    ownPalette_ = own;
    emit colourMapNameChanged(shownColourMapName());
}

QString TextureDocument::shownColourMapName() const {
    return ownPalette_ ? QString(kOwnPaletteName) : chosenColourMapName_;
}

void TextureDocument::setColourMap(const TCMP& colourMap) {
    colourMap_ = colourMap;
    emit colourMapChanged();
}

void TextureDocument::applyColourMap(const TCMP& colourMap) {
    setColourMap(colourMap);
    setLightLevel(kFullLight);
    recolourTexture();
}

void TextureDocument::recolourTexture() {
    RemapArrayfromCMP(texture_, colourMap_);
    emit textureRecoloured();
}

bool TextureDocument::eightBitCells() const {
    // Judged by cell 0 alone; a texture with no cells counts as not 8-bit.
    return texture_.GetCellCount() > 0 && texture_.CellImage(0).pixelFormat() == PixelFormat::pf8bit;
}

void TextureDocument::setLightLevel(int level) {
    // The level is stored and applied to the current map before the signals, so slots that read
    // lightLevel() or colourMap() see the new values.
    lightLevel_ = level;
    colourMap_.LightLevelRemap(level);
    emit lightLevelChanged(level);
    emit colourMapChanged();
    if (eightBitCells()) recolourTexture();
}

void TextureDocument::setFileName(const QString& name, bool unsavedEdit) {
    fileName_ = name;
    unsavedEdit_ = unsavedEdit;
    emit fileNameChanged(name, unsavedEdit);
}

void TextureDocument::setContainerPath(const QString& path) {
    containerPath_ = path;
    emit containerPathChanged(path);
}

void TextureDocument::setContainerColourMaps(TFileOffsets offsets) {
    containerColourMaps_ = std::move(offsets);
    emit containerColourMapsChanged();
}

} // namespace veldo::app
