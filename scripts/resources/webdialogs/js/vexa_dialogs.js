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
      mirrorAll();
      var valid = AValidate ? AValidate() : true;
      $('#is_validated').attr('value', valid ? 'true' : 'false');
      return false;
    });
  };
  window.vexaIsWholeNumber = function (AText, AMin, AMax) {
    if (!/^\s*[+-]?[0-9]+\s*$/.test(AText))
      return false;
    var n = Number(AText);
    return n >= AMin && n <= AMax;
  };
})(jQuery);
