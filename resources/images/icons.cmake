# The program's pictures, rendered at build time from the Breeze icon theme (Debian package
# breeze-icon-theme, LGPL-3+) with rsvg-convert, and compiled into qs_project as resources under
# ":/images/<list>/<name>.png". A colour recolours the theme's monochrome text colour, so that pictures of
# one shape family (the column types, the database states) are told apart by colour as well.
#
# Each entry: resource name | theme file below the theme folder | size in pixels | colour or empty.
set(QS_ICONS
  # the explorer tree and the page tabs
  "tree/database|places/16/server-database.svg|16|#2980b9"
  "tree/database_disabled|places/16/server-database.svg|16|#a0a4a8"
  "tree/table|actions/16/table.svg|16|"
  "tree/view|actions/16/document-preview.svg|16|#16a085"
  "tree/index|actions/16/database-index.svg|16|"
  "tree/column|actions/16/object-columns.svg|16|#2980b9"
  "tree/field_binary|mimetypes/16/application-octet-stream.svg|16|"
  "tree/field_numeric|mimetypes/16/text-x-hex.svg|16|#2980b9"
  "tree/field_text|actions/16/draw-text.svg|16|#8e44ad"
  "tree/field_date|actions/16/view-calendar-day.svg|16|#c0392b"
  "tree/field_key|mimetypes/16/application-pgp-keys.svg|16|"
  "tree/folder|places/32/folder.svg|16|"
  "tree/server|mimetypes/16/application-vnd.sqlite3.svg|16|"
  "tree/index_column|actions/16/edit-table-insert-column-right.svg|16|#d35400"
  # the SQL editor's and the data page's toolbars
  "sqledit/sqlrun|actions/16/media-playback-start.svg|16|#27ae60"
  "sqledit/show_null|actions/16/code-context.svg|16|"
  "sqledit/refresh|actions/16/view-refresh.svg|16|#2980b9"
  "sqledit/structure|actions/16/structure.svg|16|"
  # the data page's paging commands
  "status/first|actions/16/go-first.svg|16|#2a6fb0"
  "status/prev|actions/16/go-previous.svg|16|#2a6fb0"
  "status/next|actions/16/go-next.svg|16|#2a6fb0"
  "status/last|actions/16/go-last.svg|16|#2a6fb0"
  # the bases and badges of the 24-pixel toolbar pictures, composed by the program
  "base/database|mimetypes/22/application-vnd.sqlite3.svg|22|"
  "base/files|actions/22/document-multiple.svg|22|"
  "base/go|actions/22/go-jump.svg|22|#2a6fb0"
  "base/forward|actions/22/arrow-right.svg|22|#2a6fb0"
  # the same at 16 pixels, for the files panel whose buttons are narrow
  "small/database|mimetypes/16/application-vnd.sqlite3.svg|16|"
  "small/files|actions/16/document-multiple.svg|16|"
  "small/go|actions/16/go-jump.svg|16|#2a6fb0"
  "small/forward|actions/16/arrow-right.svg|16|#2a6fb0"
  "small/add|emblems/16/emblem-added.svg|9|"
  "badge/add|emblems/16/emblem-added.svg|12|"
  "badge/remove|emblems/16/emblem-remove.svg|12|"
  "badge/information|emblems/16/emblem-information.svg|12|"
  "badge/connect|emblems/16/emblem-mounted.svg|12|"
  "badge/disconnect|emblems/16/emblem-unmounted.svg|12|"
  "badge/view|actions/16/view-visible.svg|12|#2a6fb0"
)

find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin (scripts/install-deps)")
endif()
set(QS_ICON_THEME /usr/share/icons/breeze CACHE PATH "Folder of the Breeze icon theme")
if(NOT EXISTS ${QS_ICON_THEME}/index.theme)
  message(FATAL_ERROR "Breeze icon theme not found in ${QS_ICON_THEME}: install breeze-icon-theme (scripts/install-deps)")
endif()

function(qs_add_icons target)
  set(dir ${CMAKE_BINARY_DIR}/images)
  set(outputs)
  foreach(entry ${QS_ICONS})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 source)
    list(GET fields 2 size)
    list(LENGTH fields count)
    set(colour "")
    if(count GREATER 3)
      list(GET fields 3 colour)
    endif()
    set(out ${dir}/${name}.png)
    set(style)
    set(css)
    if(colour)
      string(SUBSTRING "${colour}" 1 -1 hex)
      set(css ${dir}/colour-${hex}.css)
      file(WRITE ${css} ".ColorScheme-Text { color: ${colour} !important; }\n")
      set(style --stylesheet ${css})
    endif()
    get_filename_component(outdir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${RSVG_CONVERT} ${style} --width ${size} --height ${size} --keep-aspect-ratio
        --output ${out} ${QS_ICON_THEME}/${source}
      DEPENDS ${QS_ICON_THEME}/${source} ${css}
      COMMENT "Rendering picture ${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  qt_add_resources(${target} qs_images PREFIX /images BASE ${dir} FILES ${outputs})
endfunction()
