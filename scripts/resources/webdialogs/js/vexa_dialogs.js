// What every option page shares: check boxes and radio buttons mirror their
// state into "ischecked", tab items carry "isselected", and the form's submit
// runs the page's own checks and records the outcome in "is_validated".
(function ($) {
  function mirror(box) {
    $(box).attr('ischecked', box.checked ? 'true' : 'false');
  }
  function mirrorAll() {
    $('input[type=checkbox], input[type=radio]').each(function () { mirror(this); });
  }
  window.vexaShowError = function (id, text) {
    $('<span class="error"></span>').text(text).insertAfter($('#' + id));
  };
  // AValidate returns true when the form is valid; it shows its own errors
  // with vexaShowError.
  window.vexaSetupForm = function (AValidate) {
    mirrorAll();
    $(document).on('change', 'input[type=checkbox], input[type=radio]', mirrorAll);
    $('form').on('submit', function (AEvent) {
      AEvent.preventDefault();
      $('.error').remove();
      // A disabled box is not the user's to change: it keeps what the opener set.
      $('input[type=checkbox], input[type=radio]').each(function () {
        if (!this.disabled)
          mirror(this);
        else
          $(this).attr('ischecked', String($(this).attr('ischecked')).toLowerCase() === 'true' ? 'true' : 'false');
      });
      // Fields answered through their "value" attribute carry what they show.
      $('[data-answer=value]').each(function () { $(this).attr('value', $(this).val()); });
      var valid = AValidate ? AValidate() : true;
      $('#is_validated').attr('value', valid ? 'true' : 'false');
      return false;
    });
  };
  // Tab items (li elements naming their panel in "data-panel") carry
  // "isselected"; clicking one shows its panel and hides the others.
  window.vexaSetupTabs = function (AList) {
    var items = $(AList).children('li');
    function select(AItem) {
      items.each(function () {
        var on = this === AItem;
        $(this).attr('isselected', on ? 'true' : 'false').toggleClass('selected', on);
        $('#' + $(this).attr('data-panel')).toggle(on);
      });
    }
    items.on('click', function () { select(this); });
    select(items.filter('[isselected=true]').get(0) || items.get(0));
  };
  window.vexaSelectTab = function (AId) {
    $('#' + AId).trigger('click');
  };
  // Checks every input that names its kind in "data-check" ("decimal" or
  // "whole") between its "min" and "max"; shows the first failure.
  window.vexaCheckNumbers = function () {
    var ok = true;
    $('input[data-check]').each(function () {
      if (!ok || this.disabled)
        return;
      var min = Number($(this).attr('min')), max = Number($(this).attr('max'));
      var whole = $(this).attr('data-check') === 'whole';
      var text = $(this).val();
      var fits = whole ? vexaIsWholeNumber(text, min, max)
                       : /^\s*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)\s*$/.test(text) && Number(text) >= min && Number(text) <= max;
      if (!fits) {
        vexaShowError(this.id, (whole ? 'Please enter a whole number from ' : 'Please enter a number from ') + min +
                      ' to ' + max + '.');
        ok = false;
      }
    });
    return ok;
  };
  window.vexaIsWholeNumber = function (AText, AMin, AMax) {
    if (!/^\s*[+-]?[0-9]+\s*$/.test(AText))
      return false;
    var n = Number(AText);
    return n >= AMin && n <= AMax;
  };
})(jQuery);

// The word lists of the sequence-name page are filled as
// $(list).select2({data: [{id, text}, ...]}): each entry shows its field's
// name and the first record's value, and answers with its id.
(function ($) {
  var names = {empty: '', species: 'Species', subspecies: 'Subspecies', strain: 'Strain', host: 'Host',
               senotype: 'Serotype', gene: 'Gene', allele: 'Allele', uids: 'Accession'};
  $.fn.select2 = function (AOptions) {
    var data = (AOptions && AOptions.data) || [];
    return this.each(function () {
      var list = $(this);
      list.empty();
      data.forEach(function (entry) {
        var label = names[entry.id] === undefined ? entry.id : names[entry.id];
        var text = entry.id === 'empty' ? '(none)' : label + (entry.text ? ': ' + entry.text : ' (none in this record)');
        $('<option></option>').attr('value', entry.id).text(text).appendTo(list);
      });
      list.val('empty');
    });
  };
})(jQuery);

// Number fields with spinner calls and sections with an accordion call, as
// the tree explorer's presets make them: spinner({min, max, step}),
// spinner("value"[, v]), spinner("disable"|"enable"), spinner("option", name,
// v); accordion("option", "active", n) opens the n-th section of an element
// whose h3 headers each precede their section.
(function ($) {
  $.fn.spinner = function (AWhat, AName, AValue) {
    if (AWhat === 'value' && AName === undefined)
      return this.first().val();
    return this.each(function () {
      var field = $(this);
      if (AWhat !== null && typeof AWhat === 'object') {
        $.each(AWhat, function (AKey, AOption) {
          if (AKey === 'min' || AKey === 'max' || AKey === 'step')
            field.attr(AKey, AOption);
        });
      } else if (AWhat === 'value') {
        field.val(AName);
      } else if (AWhat === 'disable' || AWhat === 'enable') {
        field.prop('disabled', AWhat === 'disable');
      } else if (AWhat === 'option' && (AName === 'min' || AName === 'max' || AName === 'step')) {
        field.attr(AName, AValue);
      }
    });
  };
  $.fn.accordion = function (AWhat, AName, AValue) {
    return this.each(function () {
      var headers = $(this).children('h3');
      function open(AIndex) {
        headers.each(function (i) {
          $(this).toggleClass('selected', i === AIndex).next().toggle(i === AIndex);
        });
      }
      if (AWhat === undefined || (AWhat !== null && typeof AWhat === 'object')) {
        headers.off('click.vexa').on('click.vexa', function () { open(headers.index(this)); });
        open(0);
      } else if (AWhat === 'option' && AName === 'active') {
        open(Number(AValue));
      }
    });
  };
})(jQuery);

// Font fields: the CSS text of a font, answered through the "value"
// attribute, which follows every edit of the field.
(function ($) {
  $.fn.fontpicker = function () {
    return this.each(function () {
      var field = $(this);
      field.attr('value', field.val());
      field.off('.vexafont').on('input.vexafont change.vexafont', function () { field.attr('value', field.val()); });
    });
  };
})(jQuery);

// The taxon-marker table: rows (tr elements with "marker_shape", "color" and
// the taxon in "value") are selected by clicks; the shape list and colour
// field show the first selected row and set every selected one.
(function ($) {
  var symbols = {msNone: '\u2003', msOpenCircle: '\u25CB', msFilledCircle: '\u25CF', msOpenSquare: '\u25A1',
                 msFilledSquare: '\u25A0', msOpenUpTriangle: '\u25B3', msFilledUpTriangle: '\u25B2',
                 msOpenDownTriangle: '\u25BD', msFilledDownTriangle: '\u25BC', msOpenDiamond: '\u25C7',
                 msFilledDiamond: '\u25C6'};
  window.vexaSetupMarkerTable = function (AList, AShape, AColour) {
    var list = $(AList), shape = $(AShape), colour = $(AColour);
    function selected() { return list.children('tr.selected'); }
    function paint(ARow) {
      var row = $(ARow);
      row.children('td').eq(1).text(symbols[row.attr('marker_shape')] || '').css('color', row.attr('color') || '');
    }
    list.on('click', 'tr', function () {
      $(this).toggleClass('selected');
      var first = selected().first();
      if (first.length) {
        shape.val(first.attr('marker_shape'));
        colour.val(first.attr('color'));
      }
    });
    shape.on('change', function () {
      selected().each(function () { $(this).attr('marker_shape', shape.val()); paint(this); });
    });
    colour.on('change', function () {
      var text = $.trim(colour.val());
      if (!/^#[0-9A-Fa-f]{6}$/.test(text))
        return;
      selected().each(function () { $(this).attr('color', text); paint(this); });
    });
  };
})(jQuery);

// The subtree page: the fill pattern only means something for a compressed
// cluster, and a picture file the user picks is shown and answered as Base64
// text through the "value" attribute of the picture-path field (which keeps
// the temporary folder as its value).
(function ($) {
  window.vexaSetupSubtreePage = function () {
    $(document).on('change', '#subtree_options_compress', function () {
      $('#subtree_options_fill_pattern').prop('disabled', !this.checked);
    });
    $('#subtree_options_image_file').on('change', function () {
      var file = this.files && this.files[0];
      if (!file)
        return;
      var reader = new FileReader();
      reader.onload = function () {
        var url = String(reader.result);
        $('#subtree_options_image').attr('src', url);
        $('#subtree_options_image_path').attr('value', url.substring(url.indexOf(',') + 1));
        $('#subtree_options_display_image').prop('checked', true).attr('ischecked', 'true');
      };
      reader.readAsDataURL(file);
    });
  };
})(jQuery);
