// Picture, parameter, palette and icon file formats.
